// Includes the header named by PROBE_HEADER and nothing else.
#include PROBE_HEADER
