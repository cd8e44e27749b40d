// Every installed header, so that building the consumer proves each one is
// found and compiles on its own outside the source tree.
#include "tablelog/cell_font.h"
#include "tablelog/cell_value.h"
#include "tablelog/escape_html.h"
#include "tablelog/export.h"
#include "tablelog/html_log.h"
#include "tablelog/optional_text.h"
#include "tablelog/rgb_color.h"
// Only a program that uses spdlog can include its sink.
#ifdef CONSUMER_SPDLOG
#include "tablelog/spdlog_sink.h"
#endif
