// A file of the program that includes a library's private header or source
// (VELMORA_PROBE_INCLUDE): the compiler must not find it.
#include VELMORA_PROBE_INCLUDE
