# Run by cpack on each ZIP it made, before the checksum is written.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]zip$")
    execute_process(
      COMMAND "${CPACK_TOLVARIN_PYTHON}"
              "${CPACK_TOLVARIN_SOURCE_DIR}/cmake/rewrite_zip.py"
              "${package}" "$ENV{SOURCE_DATE_EPOCH}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
