/*
 * Gives the screen interface's virtual destructor its one out-of-line definition.
 */
#include "programs/export/iexportscreen.h"

namespace outfeed {

IExportScreen::~IExportScreen() = default;

}  // namespace outfeed
