# The Windows packages. The program reads its character from the current directory, so:
#   zip (CPack ZIP): Zorbelin.exe inside the sample's folder, where a double-click starts it
#     there; zorbelin-check.exe and README.txt beside that folder.
#   MSI (target msi, Debian's wixl): a per-user install under %LOCALAPPDATA%\Programs\Zorbelin
#     whose Start-menu shortcut starts the program in the sample's folder.

set(win_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
set(gen_dir ${PROJECT_BINARY_DIR}/packaging)
set(ZORBELIN_README ${gen_dir}/README.txt)
# Notepad's line ends.
configure_file(${win_dir}/README.txt.in ${ZORBELIN_README} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Zorbelin RUNTIME DESTINATION sample)
install(TARGETS zorbelin-check RUNTIME DESTINATION .)
install(FILES ${ZORBELIN_README} DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/ DESTINATION sample PATTERN .gitattributes EXCLUDE)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME Zorbelin-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

find_program(WIXL wixl)
if(NOT WIXL)
  message(STATUS "wixl (Debian's msitools) not found: no target msi")
  return()
endif()
# wixl takes files only by paths relative to the folder it runs in, the .wxs's.
file(RELATIVE_PATH ZORBELIN_SAMPLE ${gen_dir} ${PROJECT_SOURCE_DIR}/sample)
# Stripped copies of the programs, as in the zip.
set(ZORBELIN_EXE Zorbelin.exe)
set(ZORBELIN_CHECK_EXE zorbelin-check.exe)
set(ZORBELIN_README README.txt)
file(RELATIVE_PATH ZORBELIN_ICO ${gen_dir} ${PROJECT_SOURCE_DIR}/drivers/win32/zorbelin.ico)
set(sample_dir ${PROJECT_SOURCE_DIR}/sample)
file(GLOB frames RELATIVE ${sample_dir}/GRP CONFIGURE_DEPENDS ${sample_dir}/GRP/*.bmp)
set(ZORBELIN_FRAME_FILES "")
set(frame_paths "")
foreach(frame ${frames})
  string(MAKE_C_IDENTIFIER "Frame_${frame}" id)
  string(APPEND ZORBELIN_FRAME_FILES
         "                  <File Id=\"${id}\" Name=\"${frame}\" Source=\"${ZORBELIN_SAMPLE}/GRP/${frame}\" />\n")
  list(APPEND frame_paths ${sample_dir}/GRP/${frame})
endforeach()
configure_file(${win_dir}/zorbelin.wxs.in ${gen_dir}/zorbelin.wxs @ONLY)
set(msi ${PROJECT_BINARY_DIR}/Zorbelin-${PROJECT_VERSION}-win64.msi)
add_custom_command(OUTPUT ${msi}
                   COMMAND ${CMAKE_STRIP} -o Zorbelin.exe $<TARGET_FILE:Zorbelin>
                   COMMAND ${CMAKE_STRIP} -o zorbelin-check.exe $<TARGET_FILE:zorbelin-check>
                   COMMAND ${WIXL} --arch x64 -o ${msi} ${gen_dir}/zorbelin.wxs
                   DEPENDS Zorbelin zorbelin-check ${gen_dir}/zorbelin.wxs ${gen_dir}/README.txt
                           ${PROJECT_SOURCE_DIR}/drivers/win32/zorbelin.ico
                           ${sample_dir}/ZORBELIN.INI ${frame_paths}
                   WORKING_DIRECTORY ${gen_dir}
                   COMMENT "Building the MSI with wixl")
add_custom_target(msi DEPENDS ${msi})
