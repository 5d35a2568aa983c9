// Three headers named handles.h, in com's and win32's public folders and
// urlhistory's private one: the layering's test finds each as the compiler does.
#pragma once
