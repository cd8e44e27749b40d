// Every installed header, so that building the consumer proves each one is
// found and compiles outside the source tree.
#include "tablelog/cell_font.h"
#include "tablelog/critical_section_lock.h"
#include "tablelog/escape_html.h"
#include "tablelog/html_log.h"
#include "tablelog/log_file.h"
#include "tablelog/log_lock.h"
#include "tablelog/rgb_color.h"
#include "tablelog/table_column.h"
#include "tablelog/text_buffer.h"
