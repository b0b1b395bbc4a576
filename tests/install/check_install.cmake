# Installs BUILD_DIR under WORK/prefix, then checks that pkg-config names that
# prefix, and that CMake hosts find the package and its data component there,
# build and run.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()

# The guides, the documents' schemas and the manual pages that name them.
foreach(file share/doc/zacc/reading-the-reports.md share/doc/zacc/usage.md
    share/zacc/zacc-report.schema.json share/zacc/zacc-acct-usage.schema.json)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installation has no ${file}")
  endif()
endforeach()
if(EXISTS ${prefix}/share/doc/zacc/man)
  message(FATAL_ERROR "the manual pages' templates were installed as docs")
endif()
if(EXISTS ${BUILD_DIR}/tools/zacc-report/zacc-report.1)
  # The page's sections, and the installed guide and schema it names (a -
  # in the page may be written \-).
  file(READ ${prefix}/share/man/man1/zacc-report.1 page)
  foreach(want "\n[.]SH \"EXIT STATUS\"\n" "\n[.]SH ENVIRONMENT\n" "\n[.]SH FILES\n"
      "\n[.]SH EXAMPLES\n" "\n[.]SH \"SEE ALSO\"\n"
      "share/doc/zacc/reading[\\]?-the[\\]?-reports[.]md"
      "share/zacc/zacc[\\]?-report[.]schema[.]json")
    string(REGEX MATCH "${want}" found "${page}")
    if(NOT found)
      message(FATAL_ERROR "the installed zacc-report.1 has no ${want}")
    endif()
  endforeach()
endif()

set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs zacc OUTPUT_VARIABLE flags
  RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config found no zacc under ${prefix}")
endif()
file(REAL_PATH ${prefix} real_prefix)
foreach(want "-I${real_prefix}/include" "-L${real_prefix}/lib" "-lzacc" "-lkvdms" "-lzever")
  # pkg-config may leave the path as ${pcfiledir} spelled it: compare real paths.
  set(ok FALSE)
  separate_arguments(words UNIX_COMMAND "${flags}")
  foreach(word ${words})
    if(word MATCHES "^(-[IL])(.+)$")
      file(REAL_PATH ${CMAKE_MATCH_2} path)
      set(word "${CMAKE_MATCH_1}${path}")
    endif()
    if(word STREQUAL want)
      set(ok TRUE)
    endif()
  endforeach()
  if(NOT ok)
    message(FATAL_ERROR "pkg-config gave \"${flags}\": no ${want}")
  endif()
endforeach()

# The data library's own description.
execute_process(COMMAND ${PKG_CONFIG} --libs zacc-data OUTPUT_VARIABLE data_flags
  RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT data_flags MATCHES "-lzacc_data")
  message(FATAL_ERROR "pkg-config gave no zacc-data under ${prefix}: \"${data_flags}\"")
endif()

# A sanitized build's libraries need the sanitizer runtime loaded first,
# which a plain host does not do: such builds check the description only.
if(NOT BUILD_HOST)
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK}/host
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "find_package(zacc COMPONENTS data) with CMAKE_PREFIX_PATH=${prefix} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/host RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host did not build against the installed package")
endif()
execute_process(COMMAND ${WORK}/host/host RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the host built against the installation failed: ${rc}")
endif()
execute_process(COMMAND ${WORK}/host/data_host RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the data host built against the installation failed: ${rc}")
endif()

# The installed tools read a history: zacc-report loads its history module
# from the installation's library directory, not from the build tree.
if(EXISTS ${prefix}/lib/libzacc_report_history.so AND EXISTS ${prefix}/bin/zacc-acct)
  set(acct ${WORK}/history.acct)
  set(db ${WORK}/history.sqlite)
  execute_process(COMMAND ${prefix}/bin/zacc-acct generate --records 50 --ids 3 --seed 4 -o ${acct}
    RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    execute_process(COMMAND ${prefix}/bin/zacc-acct load ${acct} --db ${db} RESULT_VARIABLE rc
      OUTPUT_QUIET)
  endif()
  if(rc EQUAL 0)
    execute_process(COMMAND ${prefix}/bin/zacc-report --db ${db} -q -o ${WORK}/history-reports
      RESULT_VARIABLE rc ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/history-reports)
    message(FATAL_ERROR "the installed zacc-report did not read a history: ${rc} ${err}")
  endif()
endif()
