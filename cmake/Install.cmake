# What `cmake --install` puts where, and the packages CPack makes of it: on Linux a Debian
# package (DEB), for Windows a zip (ZIP) and, with Debian's wixl, a per-user MSI (target msi).

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ZORBELIN_PACKAGE_CONTACT "The Zorbelin developers <zorbelin@example.org>" CACHE STRING
    "The packages' maintainer, name and mail address")

set(CPACK_PACKAGE_NAME zorbelin)
set(CPACK_PACKAGE_VENDOR "The Zorbelin developers")
set(CPACK_PACKAGE_CONTACT "${ZORBELIN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated picture riding the corner of the active window")
# Debian shows the long description as it is: lines under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zorbelin shows a character, a loop of bitmap frames, in a borderless window\n"
  "cut to the picture's outline that stays above the other windows, at a fixed\n"
  "place on the top-right corner of the active window. It follows that window\n"
  "when it moves, jumps to the next one when another window becomes active,\n"
  "and hides while the desktop is active.\n"
  "\n"
  "A character is a folder with a settings file, ZORBELIN.INI, and its frames.\n"
  "A sample character is included and started by the menu entry;\n"
  "zorbelin-check tells a character's author how the program will read a\n"
  "folder.\n"
  "\n"
  "The program runs on X11, and under Wayland through XWayland.")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_VERBATIM_VARIABLES TRUE)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallWindows.cmake)
  return()
endif()

include(GNUInstallDirs)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_program(GZIP gzip REQUIRED)
set(app_id org.zorbelin.Zorbelin)
set(pkg_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(gen_dir ${PROJECT_BINARY_DIR}/packaging)

if(TARGET zorbelin)
  install(TARGETS zorbelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS zorbelin-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compilers' notes, as Debian's own tools do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program zorbelin zorbelin-check)
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${path}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                --remove-section=.note \"\${path}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sample/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zorbelin/characters/sample
        PATTERN .gitattributes EXCLUDE)
# GNOME Shell's extension, which tells the program about native Wayland windows and places its
# picture there; the user enables it (gnome-extensions enable zorbelin@zorbelin.org).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/gnome-shell/zorbelin@zorbelin.org
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
install(FILES ${pkg_dir}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${pkg_dir}/${app_id}.metainfo.xml.in ${gen_dir}/${app_id}.metainfo.xml @ONLY)
install(FILES ${gen_dir}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon theme gets the Windows icon's own images, one per size it holds.
set(ico ${PROJECT_SOURCE_DIR}/drivers/win32/zorbelin.ico)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ico}
             ${PROJECT_SOURCE_DIR}/tools/mkicon/ico2png.py)
file(REMOVE_RECURSE ${gen_dir}/icons)
execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/mkicon/ico2png.py
                        ${ico} ${gen_dir}/icons COMMAND_ERROR_IS_FATAL ANY)
file(GLOB icons ${gen_dir}/icons/*.png)
foreach(png ${icons})
  get_filename_component(size ${png} NAME_WE)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME zorbelin.png)
endforeach()

# Manual pages and the changelog, compressed as Debian wants them: gzip -9, no name or time.
function(zorbelin_gzip in out)
  execute_process(COMMAND ${GZIP} -9nc ${in} OUTPUT_FILE ${out} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
string(REPLACE "-" ";" date_parts ${ZORBELIN_RELEASE_DATE})
list(GET date_parts 0 year)
list(GET date_parts 1 month)
list(GET date_parts 2 day)
math(EXPR month_index "${month} - 1")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET months ${month_index} month_name)
set(ZORBELIN_RELEASE_RFC_DATE "${day} ${month_name} ${year}")
foreach(page zorbelin.1 zorbelin-check.1)
  configure_file(${pkg_dir}/${page}.in ${gen_dir}/${page} @ONLY)
  zorbelin_gzip(${gen_dir}/${page} ${gen_dir}/${page}.gz)
  install(FILES ${gen_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${pkg_dir}/changelog.in ${gen_dir}/changelog @ONLY)
zorbelin_gzip(${gen_dir}/changelog ${gen_dir}/changelog.gz)
install(FILES ${gen_dir}/changelog.gz ${pkg_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorbelin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Japanese and Chinese texts of the boxes and the menu need a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
