#pragma once
// The configured language of a program: read once at start from the configuration row through the
// configuration layer, and kept as the process language from which every text server takes its
// language. A failure (no main database) is raised unchanged; the language then stays as it was
// (English at start).
#include "globals/varenluxglobals.h"

namespace common {

globals::enumLanguage ReadLanguage();

}  // namespace common
