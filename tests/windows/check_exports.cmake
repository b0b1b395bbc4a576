# Checks the export table of a DLL: exactly the expected undecorated names,
# data symbols in writable data, functions in code.
#   -D OBJDUMP=... -D FILE=x.dll
#   -D EXPECTED="A;B"                 the names, or
#   -D HEADER=x.h -D MACRO=X_API      every name the header declares with MACRO
#   [-D PATTERN=regex]                every expected name must match it
#   [-D DATA="NAME:bytes;..."]        the data symbols and their sizes
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pe_tables.cmake)

if(DEFINED HEADER)
  file(READ ${HEADER} text)
  # "MACRO type name(" or "MACRO extern type name[": the first name before
  # the first parenthesis or bracket of the declaration. Brackets would
  # group list elements, so they become parentheses first.
  string(REPLACE "[" "(" text "${text}")
  string(REGEX MATCHALL "${MACRO}[^;(]*[ *][A-Za-z_][A-Za-z0-9_]* *[(]" declarations "${text}")
  set(EXPECTED "")
  foreach(d IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*) *[(]$" _ "${d}")
    list(APPEND EXPECTED ${CMAKE_MATCH_1})
  endforeach()
  if(EXPECTED STREQUAL "")
    message(FATAL_ERROR "${HEADER} declares nothing with ${MACRO}")
  endif()
endif()

set(problems "")
if(DEFINED PATTERN)
  foreach(name IN LISTS EXPECTED)
    if(NOT name MATCHES "${PATTERN}")
      list(APPEND problems "${name} is not a name this library may export")
    endif()
  endforeach()
endif()

pe_read(${FILE} pe)
set(found ${pe_exports})
list(SORT found)
list(SORT EXPECTED)
if(NOT found STREQUAL EXPECTED)
  list(APPEND problems "exports [${found}], expected [${EXPECTED}]")
endif()

set(data_names "")
foreach(entry IN LISTS DATA)
  string(REGEX MATCH "^([^:]+):([0-9]+)$" _ "${entry}")
  set(name ${CMAKE_MATCH_1})
  set(bytes ${CMAKE_MATCH_2})
  list(APPEND data_names ${name})
  if(NOT name IN_LIST pe_exports)
    list(APPEND problems "${name} is not exported")
    continue()
  endif()
  pe_section_of(pe ${pe_rva_${name}} section)
  math(EXPR last "${pe_rva_${name}} + ${bytes}")
  if(section STREQUAL "" OR "CODE" IN_LIST pe_${section}_flags OR "READONLY" IN_LIST pe_${section}_flags)
    list(APPEND problems "${name} is not in writable data (section '${section}': ${pe_${section}_flags})")
  elseif(last GREATER pe_${section}_end)
    list(APPEND problems "${name}: ${bytes} bytes do not fit in ${section}")
  endif()
endforeach()
foreach(name IN LISTS pe_exports)
  if(NOT name IN_LIST data_names)
    pe_section_of(pe ${pe_rva_${name}} section)
    if(section STREQUAL "" OR NOT "CODE" IN_LIST pe_${section}_flags)
      list(APPEND problems "${name} is exported as a function but lies in '${section}'")
    endif()
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "${FILE}:\n  ${problems}")
endif()
message(STATUS "${FILE}: exports [${found}]")
