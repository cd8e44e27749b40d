# Builds every target of this project with the sanitizers named in
# TABLELOG_SANITIZE, a list such as "address;undefined" or "thread" (GCC or
# Clang). Whatever a sanitizer finds ends the program with an error, so a
# test that meets it fails. The flags go only to this project's targets,
# never to a project that includes tablelog.
set(TABLELOG_SANITIZE "" CACHE STRING
  "Sanitizers to build with, e.g. address;undefined or thread")

if(TABLELOG_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "TABLELOG_SANITIZE needs GCC or Clang")
  endif()
  list(JOIN TABLELOG_SANITIZE "," tablelog_sanitizers)
  add_compile_options(
    -fsanitize=${tablelog_sanitizers}
    -fno-sanitize-recover=all
    -fno-omit-frame-pointer
  )
  add_link_options(-fsanitize=${tablelog_sanitizers})
endif()
