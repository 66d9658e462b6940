#include "ui/LayerEditor.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "companion/KivException.h"
#include "companion/NumberFormat.h"
#include "sim/Materials.h"

namespace Kiv::Application {

namespace {

constexpr const char* byHand = "(by hand)";

const char* const headers[] = {"Material",       "Kind",          "Thickness [um]",
                               "Speed L [m/s]",  "Speed S [m/s]", "Density [kg/m3]",
                               "Alpha L [E-15]", "Alpha S [E-15]"};

QString Number(double value)
{
    return QString::fromStdString(Kiv::Common::FormatG15(value));
}

} // namespace

LayerEditor::LayerEditor(const std::vector<LayerDescription>& stack, Wave wave, Check check,
                         QWidget* parent)
    : QDialog(parent), check_(std::move(check))
{
    setObjectName("dlgLayers");
    setWindowTitle("Layers");
    table_ = new QTableWidget(0, columnCount, this);
    table_->setObjectName("tblLayers");
    for (int c = 0; c < columnCount; ++c)
        table_->setHorizontalHeaderItem(c, new QTableWidgetItem(headers[c]));
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const LayerDescription& layer : stack)
        InsertRow(table_->rowCount(), layer);

    auto* buttons     = new QHBoxLayout;
    const auto button = [&](const char* name, const char* text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("btnAddLayer", "&Add", [this] { AddLayer(); });
    button("btnRemoveLayer", "&Remove", [this] { RemoveLayer(); });
    button("btnLayerUp", "Move &Up", [this] { MoveLayer(-1); });
    button("btnLayerDown", "Move &Down", [this] { MoveLayer(1); });
    buttons->addStretch();
    buttons->addWidget(new QLabel("Show in solids:", this));
    wave_ = new QComboBox(this);
    wave_->setObjectName("cmbWave");
    for (Wave w : {Wave::Both, Wave::Longitudinal, Wave::Shear})
        wave_->addItem(QString::fromUtf8(WaveName(w).data(), WaveName(w).size()),
                       static_cast<int>(w));
    wave_->setCurrentIndex(wave_->findData(static_cast<int>(wave)));
    buttons->addWidget(wave_);

    fault_ = new QLabel(this);
    fault_->setObjectName("lblLayerFault");
    fault_->setWordWrap(true);
    fault_->setStyleSheet("color: #b00000");
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &LayerEditor::accept);
    connect(box, &QDialogButtonBox::rejected, this, &LayerEditor::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("From the transducer down: the first layer is the coupling "
                                 "fluid (medium 1), the last reaches down without end.",
                                 this));
    layout->addWidget(table_);
    layout->addLayout(buttons);
    layout->addWidget(fault_);
    layout->addWidget(box);
    resize(860, 360);
}

void LayerEditor::InsertRow(int row, const LayerDescription& layer)
{
    table_->insertRow(row);
    auto* material = new QComboBox(table_);
    material->addItem(byHand);
    for (const Material& m : MaterialTable())
        material->addItem(QString::fromUtf8(m.name.data(), m.name.size()));
    auto* kind = new QComboBox(table_);
    for (LayerKind k : {LayerKind::Fluid, LayerKind::Solid})
        kind->addItem(QString::fromUtf8(LayerKindName(k).data(), LayerKindName(k).size()));
    table_->setCellWidget(row, colMaterial, material);
    table_->setCellWidget(row, colKind, kind);
    for (int c = colThickness; c < columnCount; ++c)
        table_->setItem(row, c, new QTableWidgetItem);
    FillRow(row, layer);
    connect(material, &QComboBox::activated, this,
            [this, material] { MaterialChosen(RowOf(material)); });
    connect(kind, &QComboBox::activated, this, [this, kind] { ShowKind(RowOf(kind)); });
}

void LayerEditor::FillRow(int row, const LayerDescription& layer)
{
    const int m = MaterialBox(row)->findText(QString::fromStdString(layer.material));
    MaterialBox(row)->setCurrentIndex(m < 0 ? 0 : m);
    KindBox(row)->setCurrentIndex(layer.kind == LayerKind::Solid ? 1 : 0);
    const double values[] = {layer.thicknessUm, layer.speedL, layer.speedS,
                             layer.density,     layer.alphaL, layer.alphaS};
    for (int c = colThickness; c < columnCount; ++c)
        table_->item(row, c)->setText(Number(values[c - colThickness]));
    ShowKind(row);
}

// A fluid carries no shear wave: its shear cells hold 0 and take no input.
void LayerEditor::ShowKind(int row)
{
    const bool solid = KindBox(row)->currentIndex() == 1;
    for (int c : {colSpeedS, colAlphaS}) {
        QTableWidgetItem* item = table_->item(row, c);
        item->setFlags(solid ? item->flags() | Qt::ItemIsEditable | Qt::ItemIsEnabled
                             : item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));
        if (!solid)
            item->setText("0");
    }
}

void LayerEditor::MaterialChosen(int row)
{
    const Material* material = MaterialByName(MaterialBox(row)->currentText().toStdString());
    if (!material)
        return;
    bool ok                = false;
    const double thickness = QLocale::c().toDouble(table_->item(row, colThickness)->text(), &ok);
    FillRow(row, LayerDescriptionOf(*material, ok ? thickness : 0));
}

int LayerEditor::RowOf(const QWidget* cellWidget) const
{
    for (int row = 0; row < table_->rowCount(); ++row)
        if (table_->cellWidget(row, colMaterial) == cellWidget ||
            table_->cellWidget(row, colKind) == cellWidget)
            return row;
    return -1;
}

QComboBox* LayerEditor::MaterialBox(int row) const
{
    return static_cast<QComboBox*>(table_->cellWidget(row, colMaterial));
}

QComboBox* LayerEditor::KindBox(int row) const
{
    return static_cast<QComboBox*>(table_->cellWidget(row, colKind));
}

// A new layer below the selected one (or at the bottom), a copy of it to start from.
void LayerEditor::AddLayer()
{
    const int selected = table_->currentRow();
    const int row      = selected < 0 ? table_->rowCount() : selected + 1;
    LayerDescription layer;
    if (const Material* water = MaterialByName("water"))
        layer = LayerDescriptionOf(*water, 100);
    if (selected >= 0) {
        try {
            layer = Stack()[static_cast<std::size_t>(selected)];
        } catch (const Kiv::Common::KivException&) {
        }
    }
    InsertRow(row, layer);
    table_->selectRow(row);
}

void LayerEditor::RemoveLayer()
{
    const int row = table_->currentRow();
    if (row < 0 || table_->rowCount() <= 2)
        return;
    table_->removeRow(row);
    table_->selectRow(std::min(row, table_->rowCount() - 1));
}

void LayerEditor::MoveLayer(int by)
{
    const int row = table_->currentRow();
    const int to  = row + by;
    if (row < 0 || to < 0 || to >= table_->rowCount())
        return;
    std::vector<LayerDescription> stack;
    try {
        stack = Stack();
    } catch (const Kiv::Common::KivException& e) {
        fault_->setText(QString::fromStdString(e.Message()));
        return;
    }
    FillRow(row, stack[static_cast<std::size_t>(to)]);
    FillRow(to, stack[static_cast<std::size_t>(row)]);
    table_->selectRow(to);
}

std::vector<LayerDescription> LayerEditor::Stack() const
{
    std::vector<LayerDescription> stack;
    for (int row = 0; row < table_->rowCount(); ++row) {
        LayerDescription layer;
        layer.kind       = KindBox(row)->currentIndex() == 1 ? LayerKind::Solid : LayerKind::Fluid;
        layer.material   = MaterialBox(row)->currentIndex() == 0
                               ? std::string()
                               : MaterialBox(row)->currentText().toStdString();
        double* values[] = {&layer.thicknessUm, &layer.speedL, &layer.speedS,
                            &layer.density,     &layer.alphaL, &layer.alphaS};
        for (int c = colThickness; c < columnCount; ++c) {
            const QString text = table_->item(row, c)->text().trimmed();
            bool ok            = false;
            double value       = QLocale::c().toDouble(text, &ok);
            if (!ok)
                value = locale().toDouble(text, &ok);
            if (!ok || !std::isfinite(value))
                throw Kiv::Common::KivException("layer " + std::to_string(row + 1) + ": " +
                                                headers[c] + " is not a number");
            *values[c - colThickness] = value;
        }
        stack.push_back(layer);
    }
    return stack;
}

Wave LayerEditor::ShownWave() const
{
    return static_cast<Wave>(wave_->currentData().toInt());
}

QString LayerEditor::Fault() const
{
    return fault_->text();
}

void LayerEditor::accept()
{
    QString fault;
    try {
        const std::vector<LayerDescription> stack = Stack();
        if (check_)
            fault = check_(stack);
    } catch (const Kiv::Common::KivException& e) {
        fault = QString::fromStdString(e.Message());
    }
    fault_->setText(fault);
    if (fault.isEmpty())
        QDialog::accept();
}

} // namespace Kiv::Application
