# The test scripts' Python. The resource checks of a Windows build need its
# pefile module (Debian: python3-pefile), and the first python3 on PATH may
# be another build without it: each python3 on PATH, then the system's, is
# asked for pefile, and the first that has it is used. One given with
# -DPython3_EXECUTABLE= is kept, and only checked.
function(tolvarin_has_pefile python result)
  execute_process(COMMAND "${python}" -c "import pefile"
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(NOT Python3_EXECUTABLE)
  string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS path_dirs ITEMS /usr/bin /usr/local/bin)
    if(dir AND EXISTS "${dir}/python3" AND NOT IS_DIRECTORY "${dir}/python3")
      tolvarin_has_pefile("${dir}/python3" has_pefile)
      if(has_pefile)
        set(Python3_EXECUTABLE "${dir}/python3" CACHE FILEPATH
            "Python for the test scripts, with the pefile module")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(WIN32)
  tolvarin_has_pefile("${Python3_EXECUTABLE}" has_pefile)
  if(NOT has_pefile)
    message(WARNING
      "No python3 with the pefile module (${Python3_EXECUTABLE} lacks it): "
      "the exe's resource checks will be skipped. Install python3-pefile "
      "(bash scripts/install-deps.sh --all) and configure again, or name a "
      "Python that has it with -DPython3_EXECUTABLE=.")
  endif()
endif()
