# Optional AddressSanitizer and UndefinedBehaviorSanitizer build of the whole
# tree, for the reliability run of the tests (scripts/test.sh builds it in
# build-asan/). Any undefined behaviour aborts the test that hit it.
# Floating-point division by zero is intended here (it gives an infinity or a
# NaN that the program handles), so the float-divide check stays off; neither
# GCC nor Clang includes it in "undefined".
option(VELMORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VELMORA_SANITIZE)
  set(VELMORA_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(${VELMORA_SANITIZE_FLAGS} -fno-omit-frame-pointer -g)
  # GCC's instrumentation makes it see uninitialised members inside the
  # standard library (std::regex's std::function) that the release build,
  # which keeps the warning, does not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(${VELMORA_SANITIZE_FLAGS})
endif()

# ThreadSanitizer build for the threaded vertex loop's test (scripts/test.sh
# builds it in build-tsan/). It cannot be combined with AddressSanitizer.
option(VELMORA_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)

if(VELMORA_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()
