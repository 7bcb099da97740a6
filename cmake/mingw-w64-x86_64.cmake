# Cross-compiling Fennwerk for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX thread
# model, which std::thread and Qt need) against a Qt built for x86_64-w64-mingw32.
#   cmake -S . -B build-windows -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DFENNWERK_WINDOWS_QT=/path/to/qt-mingw
# The host's Qt (QT_HOST_PATH, /usr by default) provides moc, rcc and uic of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(FENNWERK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER /usr/bin/${FENNWERK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${FENNWERK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${FENNWERK_MINGW_TRIPLET}-windres)

if(NOT FENNWERK_WINDOWS_QT AND DEFINED ENV{FENNWERK_WINDOWS_QT})
    set(FENNWERK_WINDOWS_QT "$ENV{FENNWERK_WINDOWS_QT}" CACHE PATH "Qt for ${FENNWERK_MINGW_TRIPLET}")
endif()
if(NOT FENNWERK_WINDOWS_QT)
    message(FATAL_ERROR "Set FENNWERK_WINDOWS_QT to the install prefix of the Qt for ${FENNWERK_MINGW_TRIPLET}")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FENNWERK_WINDOWS_QT)

set(CMAKE_FIND_ROOT_PATH /usr/${FENNWERK_MINGW_TRIPLET} "${FENNWERK_WINDOWS_QT}")
set(CMAKE_PREFIX_PATH "${FENNWERK_WINDOWS_QT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
