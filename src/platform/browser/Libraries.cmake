# The browser build's libraries: SDL2 and its text, sound and picture libraries, cairo and
# FreeType, protobuf's lite runtime, all built for WebAssembly from Debian's sources into
# KAZ_WEB_DEPS (scripts/web/deps.sh) and found through their pkg-config files. The browser
# itself stands in for SQLite (its storage), curl (fetch), libsecret (none: the tab's
# memory) and Asio (its WebSocket), so those are not needed.
if(NOT KAZ_WEB_DEPS OR NOT EXISTS ${KAZ_WEB_DEPS}/lib/pkgconfig)
  message(FATAL_ERROR "KAZ_WEB_DEPS must name the folder scripts/web/deps.sh built")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${KAZ_WEB_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${KAZ_WEB_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
find_package(PkgConfig REQUIRED)
pkg_check_modules(PROTOBUF_LITE REQUIRED IMPORTED_TARGET protobuf-lite)

# Header-only libraries come from the machine's own packages: only their folders, never
# the rest of the machine's /usr/include, which is the desktop's C library.
set(kaz_host_headers ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${kaz_host_headers})
foreach(folder nlohmann toml++)
  if(NOT EXISTS ${kaz_host_headers}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${kaz_host_headers}/${folder} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${kaz_host_headers})

set(KAZ_STORE_LIBS)
set(KAZ_WEB_LIBS)
set(KAZ_SECRET_LIBS)
set(KAZ_JSON_LIBS)

# No threads in the tab; C++ exceptions as WebAssembly's own; tail calls, which the
# coroutines' symmetric transfer needs. Emscripten's libc++ keeps the coroutine library
# under std::experimental (platform/Coroutine.h), which clang 14 calls deprecated.
add_compile_options(-fwasm-exceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions -mtail-call)
