// SPDX-License-Identifier: GPL-3.0-or-later
// The printing module's plugin object: what the program's loader finds
// through the module's Qt plugin metadata (print_module.json, made by the
// build, holds the build's key).

#include "print_module.h"
#include "printing.h"

#include <QObject>

class VelmorPrintModule final : public QObject, public PrintModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMOR_PRINT_MODULE_IID FILE "print_module.json")
    Q_INTERFACES(PrintModule)

public:
    void printPage(QWidget* parent, const QString& text, Platform* scripted) override
    {
        ::printPage(parent, text, scripted);
    }
};

#include "print_module_entry.moc"
