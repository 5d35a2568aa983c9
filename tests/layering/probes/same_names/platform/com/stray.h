// A header beside com's sources, in neither of its include folders: only
// the files beside it find it.
#pragma once
