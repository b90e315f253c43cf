# Toolchain of the sanitized native build (build/sanitize): clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, every undefined-behaviour
# report fatal, and libFuzzer's coverage hooks so that the fuzz targets
# (tests/fuzz, ZV_FUZZ=ON) see inside the driver libraries.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(ZV_SANITIZE_FLAGS
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
if(ZV_FUZZ)
  string(APPEND ZV_SANITIZE_FLAGS " -fsanitize=fuzzer-no-link")
endif()
set(CMAKE_C_FLAGS_INIT "${ZV_SANITIZE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZV_SANITIZE_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fsanitize=address,undefined")
