#pragma once

#include <QDialog>

#include "io/Version.h"

namespace Kiv::Application {

// The version information of the program: name, version, file version, informational version
// and licence, with one OK button.
class AboutVersion : public QDialog
{
    Q_OBJECT

  public:
    // One source with velmaris-sim --version and the documents.
    static constexpr const char* productName          = Io::Version::productName;
    static constexpr const char* version              = Io::Version::version;
    static constexpr const char* fileVersion          = Io::Version::fileVersion;
    static constexpr const char* informationalVersion = Io::Version::informationalVersion;
    static constexpr const char* licence              = Io::Version::licence;

    explicit AboutVersion(QWidget* parent = nullptr);
};

} // namespace Kiv::Application
