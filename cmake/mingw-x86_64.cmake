# Cross toolchain: MinGW-w64 x86_64 (the flavour the Windows tests run).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
