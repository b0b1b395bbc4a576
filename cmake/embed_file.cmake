# Turns a file into a C++ source that holds its bytes, for files a program
# carries inside itself (a page template, a script library):
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAMESPACE=a::b -DNAME=name -P embed_file.cmake
# The source defines `const std::string_view NAMESPACE::NAME` over the
# bytes, declared by a header of the program's own. A byte array rather
# than a string literal: any byte may occur, and no compiler's literal
# length limit applies. Runs on the build machine, so a cross build reads
# the file there too.
foreach(variable INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_file.cmake: ${variable} is not set")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} does not exist")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 24 bytes a line, each as 0xNN.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# (CMake's expressions have no {n}: the group is spelled out.)
string(REPEAT "0x..," 24 line)
string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")

file(WRITE "${OUTPUT}"
  "// Made from ${INPUT} by cmake/embed_file.cmake at build time.\n"
  "#include <cstddef>\n#include <string_view>\n\n"
  "namespace {\n"
  "// The file's ${size} bytes and a terminating zero.\n"
  "const unsigned char embedded_bytes[] = {\n  ${bytes}0x00};\n"
  "}  // namespace\n\n"
  "namespace ${NAMESPACE} {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME}{reinterpret_cast<const char *>(embedded_bytes), ${size}};\n"
  "}  // namespace ${NAMESPACE}\n")
