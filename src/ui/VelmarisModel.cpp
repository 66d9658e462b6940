#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "ui/SonicFieldView.h"
#include "ui/Velmaris.h"

namespace Kiv::Application {

// Model ▸ As specified / Refined: one of the two is checked, the specified one at start. The
// choice is an input like the others: a run reads it, so it is fixed while one is under way.
void Velmaris::CreateModelMenu()
{
    itmModel = mnuMainMenu->addMenu("&Model");
    itmModel->setObjectName("itmModel");
    grpModel = new QActionGroup(this);
    grpModel->setObjectName("grpModel");
    grpModel->setExclusive(true);
    const auto add = [this](const char* name, const char* text, void (Velmaris::*handler)()) {
        QAction* item = itmModel->addAction(text);
        item->setObjectName(name);
        item->setCheckable(true);
        grpModel->addAction(item);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    itmModelSpecified =
        add("itmModelSpecified", "As &specified", &Velmaris::itmModelSpecified_Click);
    itmModelRefined = add("itmModelRefined", "&Refined", &Velmaris::itmModelRefined_Click);
    itmModelSpecified->setChecked(true);
    itmModel->addSeparator();
    itmLayers = itmModel->addAction("&Layers...");
    itmLayers->setObjectName("itmLayers");
    connect(itmLayers, &QAction::triggered, this, &Velmaris::itmLayers_Click);
}

void Velmaris::itmModelSpecified_Click()
{
    ApplyModel(Model::Specified);
}

void Velmaris::itmModelRefined_Click()
{
    ApplyModel(Model::Refined);
}

// Sets the model the next run computes with, from the menu or a parameter file. The result
// boxes keep the last field's metrics and show them in the new model's kind; the geometry view
// draws the critical cone only under the specified model, whose impedances act only with
// attenuation.
void Velmaris::ApplyModel(Model model)
{
    (model == Model::Refined ? itmModelRefined : itmModelSpecified)->setChecked(true);
    liveParameters.SetModel(model);
    const bool quoted = model == Model::Refined;
    lblPeakHeight->setText(quoted ? "Peak Max.[%]:" : "Peak Height[%]:");
    lblPeakHeight->adjustSize();
    lblBeamRadius->setText(quoted ? "Beam Width[um]:" : "Beam Radius[um]:");
    lblBeamRadius->adjustSize();
    ShowImpedances();
    ShowBeamInfo();
    picSonicField->update();
    ShowIdleStatus();
}

} // namespace Kiv::Application
