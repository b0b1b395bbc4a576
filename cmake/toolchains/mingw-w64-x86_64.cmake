# Cross-build for Windows x64 with Debian's MinGW-w64 (posix thread variant)
# and run what was built under Wine:
#   cmake -S . -B build-win --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
# or `cmake --preset windows`.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# The -posix variant: the default win32 thread model of GCC 12 has no
# std::mutex or std::thread.
set(ZACC_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZACC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZACC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZACC_MINGW_TRIPLET}-windres)

# Every DLL and exe stands alone: the GCC runtime, libstdc++ and winpthread
# are linked in, so that only system DLLs and our own three are imported.
set(ZACC_MINGW_STATIC_RUNTIME "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZACC_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ZACC_MINGW_STATIC_RUNTIME}")

# Header-only packages of the build machine serve the target as they are,
# but their own prefix (/usr/include) must not reach the cross compiler, whose
# C library headers it would shadow. Each is staged with only its own header
# folder: package name, then that folder under /usr/include.
set(ZACC_MINGW_HEADER_ONLY_PACKAGES "CLI11:CLI" "nlohmann_json:nlohmann")
set(ZACC_MINGW_STAGE ${CMAKE_BINARY_DIR}/mingw-header-only)
foreach(entry IN LISTS ZACC_MINGW_HEADER_ONLY_PACKAGES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 folder)
  if(EXISTS /usr/share/cmake/${package} AND EXISTS /usr/include/${folder})
    file(COPY /usr/share/cmake/${package} DESTINATION ${ZACC_MINGW_STAGE}/share/cmake)
    if(NOT EXISTS ${ZACC_MINGW_STAGE}/include/${folder})
      file(MAKE_DIRECTORY ${ZACC_MINGW_STAGE}/include)
      file(CREATE_LINK /usr/include/${folder} ${ZACC_MINGW_STAGE}/include/${folder} SYMBOLIC)
    endif()
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${ZACC_MINGW_TRIPLET} ${ZACC_MINGW_STAGE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, test discovery and build steps that run a built exe go through Wine,
# with a prefix of the build's own.
get_filename_component(ZACC_WINE_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-emulator.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZACC_WINE_EMULATOR} ${CMAKE_BINARY_DIR}/wine-prefix)
