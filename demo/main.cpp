/*
 * Runs the sample writer, with messages on stdout, and returns its status.
 */
#include <cstdio>

#include "first_html_log.h"

int main() { return demo::WriteFirstHtmlLog(stdout); }
