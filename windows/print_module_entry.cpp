// SPDX-License-Identifier: GPL-3.0-or-later
// The printing module's one exported symbol.

#include "print_module.h"
#include "printing.h"

extern "C" Q_DECL_EXPORT const PrintModule* velmorPrintModule()
{
    static const PrintModule module{kPrintModuleAbi, &printPage, &showPrinterDialog};
    return &module;
}
