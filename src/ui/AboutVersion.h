#pragma once

#include <QDialog>

namespace Kiv::Application {

// The version information of the program: name, version, file version, informational version
// and licence, with one OK button.
class AboutVersion : public QDialog
{
    Q_OBJECT

  public:
    static constexpr const char* productName          = "Velmaris";
    static constexpr const char* version              = "1.0.0.0";
    static constexpr const char* fileVersion          = "1.0.0.0";
    static constexpr const char* informationalVersion = "1.0.1.0";
    static constexpr const char* licence              = "GPL-3.0-or-later";

    explicit AboutVersion(QWidget* parent = nullptr);
};

} // namespace Kiv::Application
