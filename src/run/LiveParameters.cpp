#include "run/LiveParameters.h"

namespace Kiv::Application {

double LiveParameters::Get(Input id) const
{
    std::lock_guard lock(mutex_);
    return p_.Get(id);
}

bool LiveParameters::Get(Flag f) const
{
    std::lock_guard lock(mutex_);
    return p_.Get(f);
}

int LiveParameters::N() const
{
    std::lock_guard lock(mutex_);
    return p_.fullPixelWidth;
}

Model LiveParameters::GetModel() const
{
    std::lock_guard lock(mutex_);
    return p_.model;
}

Parameters LiveParameters::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return p_;
}

void LiveParameters::Set(Input id, double v)
{
    std::lock_guard lock(mutex_);
    p_.Set(id, v);
}

void LiveParameters::Set(Flag f, bool v)
{
    std::lock_guard lock(mutex_);
    p_.Set(f, v);
}

void LiveParameters::SetN(int n)
{
    std::lock_guard lock(mutex_);
    p_.fullPixelWidth = n;
}

void LiveParameters::SetModel(Model model)
{
    std::lock_guard lock(mutex_);
    p_.model = model;
}

void LiveParameters::SetSpecimen(const std::vector<LayerDescription>& specimen, Wave wave)
{
    std::lock_guard lock(mutex_);
    p_.specimen = specimen;
    p_.wave     = wave;
}

void LiveParameters::Replace(const Parameters& p)
{
    std::lock_guard lock(mutex_);
    p_ = p;
}

} // namespace Kiv::Application
