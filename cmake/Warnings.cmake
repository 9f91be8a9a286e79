# Warnings are errors everywhere in our own code.
function(rudiv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wshadow
                                           -Wnon-virtual-dtor -Wimplicit-fallthrough)
  # g++ 12 at -O2/-O3 reports false -Wrestrict hits inside std::string (GCC bug 105329).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

if(RUDIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(RUDIV_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(RUDIV_BUILD_FUZZ)
  # Instrument every library the harnesses reach, without libFuzzer's main.
  # Undefined behaviour is a finding: it stops the run instead of printing and going on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  # The programs of the tree (not only the harnesses) link the sanitizers' runtimes.
  add_link_options(-fsanitize=address,undefined)
endif()
