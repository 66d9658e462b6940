#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "sim/LayerDescription.h"
#include "sim/Parameters.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace Kiv::Application {

// The stack below the transducer as a table, one row per layer top down: the first the
// coupling fluid (medium 1, its thickness Z1), the last reaching down without end (its
// thickness the depth shown of it). Each row holds a material, the kind, the thickness (µm),
// the longitudinal and shear speeds (m/s), the density (kg/m³) and both attenuation constants
// (E-15 s²/m); choosing a material fills the row from the materials table, and any value typed
// afterwards overrides the table's. Rows are added below the selected one, removed and moved.
// OK runs the check it is given and stays open with the fault shown beside the buttons.
class LayerEditor : public QDialog
{
    Q_OBJECT

  public:
    enum Column {
        colMaterial,
        colKind,
        colThickness,
        colSpeedL,
        colSpeedS,
        colDensity,
        colAlphaL,
        colAlphaS,
        columnCount
    };
    // The fault of a stack the window cannot take, or an empty string.
    using Check = std::function<QString(const std::vector<LayerDescription>& stack)>;

    LayerEditor(const std::vector<LayerDescription>& stack, Wave wave, Check check,
                QWidget* parent);

    // The stack as the table holds it; throws Kiv::Common::KivException naming the layer and
    // the column of a cell that holds no number.
    std::vector<LayerDescription> Stack() const;
    Wave ShownWave() const;

    QTableWidget* Table() const { return table_; }
    QComboBox* MaterialBox(int row) const;
    QComboBox* KindBox(int row) const;
    // What OK last refused, empty after none.
    QString Fault() const;

    void AddLayer();
    void RemoveLayer();
    void MoveLayer(int by);
    void accept() override;

  private:
    void InsertRow(int row, const LayerDescription& layer);
    void FillRow(int row, const LayerDescription& layer);
    void ShowKind(int row);
    void MaterialChosen(int row);
    int RowOf(const QWidget* cellWidget) const;

    Check check_;
    QTableWidget* table_ = nullptr;
    QComboBox* wave_     = nullptr;
    QLabel* fault_       = nullptr;
};

} // namespace Kiv::Application
