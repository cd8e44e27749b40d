# Walks the install prefix PREFIX: the headers under include/ are exactly the
# ones a program includes, and nothing anywhere is named detail.
set(expected
  include/tablelog/cell_font.h
  include/tablelog/cell_value.h
  include/tablelog/escape_html.h
  include/tablelog/export.h
  include/tablelog/html_log.h
  include/tablelog/optional_text.h
  include/tablelog/options.h
  include/tablelog/rgb_color.h
  include/tablelog/spdlog_sink.h
)

if(NOT IS_DIRECTORY "${PREFIX}/include")
  message(FATAL_ERROR "nothing is installed in ${PREFIX}/include")
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${PREFIX}"
  "${PREFIX}/*")
set(headers "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "(^|/)detail(/|$)")
    message(FATAL_ERROR "installed: ${entry}")
  endif()
  if(entry MATCHES "^include/" AND NOT IS_DIRECTORY "${PREFIX}/${entry}")
    list(APPEND headers "${entry}")
  endif()
endforeach()
list(SORT headers)
if(NOT headers STREQUAL expected)
  list(JOIN headers "\n  " found)
  message(FATAL_ERROR "the installed headers are\n  ${found}")
endif()
