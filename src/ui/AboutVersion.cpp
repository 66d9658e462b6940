#include "ui/AboutVersion.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Kiv::Application {

namespace {
QLabel* AddValue(QFormLayout* form, const char* name, const QString& caption, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(caption, label);
    return label;
}
} // namespace

AboutVersion::AboutVersion(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutVersion");
    setWindowTitle(QStringLiteral("About %1").arg(productName));

    auto* title = new QLabel(QString::fromLatin1(productName));
    title->setObjectName("lblProductName");
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(titleFont.pixelSize() > 0 ? titleFont.pixelSize() * 3 / 2 : 16);
    title->setFont(titleFont);
    auto* about = new QLabel(
        QStringLiteral("Continuous-wave sound beam of the transducer of a scanning acoustic "
                       "microscope."));
    about->setWordWrap(true);

    auto* form = new QFormLayout;
    AddValue(form, "lblVersion", QStringLiteral("Version:"), QString::fromLatin1(version));
    AddValue(form, "lblFileVersion", QStringLiteral("File version:"),
             QString::fromLatin1(fileVersion));
    AddValue(form, "lblInformationalVersion", QStringLiteral("Informational version:"),
             QString::fromLatin1(informationalVersion));
    AddValue(form, "lblLicence", QStringLiteral("Licence:"), QString::fromLatin1(licence));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->setObjectName("btnOk");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(about);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace Kiv::Application
