#pragma once

#include <mutex>
#include <vector>

#include "sim/Parameters.h"

namespace Kiv::Application {

// The parameter set shared between the window thread, which keeps it current on every change,
// and a worker, which reads each value at the moment it needs it. Each read returns a value that
// was set as a whole.
class LiveParameters
{
  public:
    LiveParameters() : p_(Parameters::Defaults()) {}
    explicit LiveParameters(const Parameters& p) : p_(p) {}

    double Get(Input id) const;
    bool Get(Flag f) const;
    int N() const;
    Model GetModel() const;
    Parameters Snapshot() const;

    void Set(Input id, double v);
    void Set(Flag f, bool v);
    void SetN(int n);
    void SetModel(Model model);
    // The layers below medium 1 (none: the panel's medium 2) and the part of the field shown.
    void SetSpecimen(const std::vector<LayerDescription>& specimen, Wave wave);
    void Replace(const Parameters& p);

  private:
    mutable std::mutex mutex_;
    Parameters p_;
};

} // namespace Kiv::Application
