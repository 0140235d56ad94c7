# Cross toolchain: MinGW-w64 i686 (the shipping flavour).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
