# The interpreter for the Python tests and scripts, in ZORBELIN_PYTHON. They read pictures with
# Pillow (Debian's python3-pil) and talk X with python3-xlib, which belong to the system's
# interpreter; one found first on PATH (pyenv, a virtual environment) may lack them, so the
# first candidate that has both is taken.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ZORBELIN_PYTHON "")
foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
  if(NOT ZORBELIN_PYTHON AND EXISTS ${candidate})
    execute_process(COMMAND ${candidate} -c "import PIL, Xlib" RESULT_VARIABLE has_modules
                    OUTPUT_QUIET ERROR_QUIET)
    if(has_modules EQUAL 0)
      set(ZORBELIN_PYTHON ${candidate})
    endif()
  endif()
endforeach()
if(NOT ZORBELIN_PYTHON)
  message(FATAL_ERROR "The tests need Python 3 with Pillow and Xlib (Debian: python3-pil and "
                      "python3-xlib, see scripts/install-deps.sh), or -DZORBELIN_TESTS=OFF")
endif()
message(STATUS "Python for the tests: ${ZORBELIN_PYTHON}")
