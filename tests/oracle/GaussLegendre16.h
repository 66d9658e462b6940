#pragma once

#include <cmath>

namespace Kiv::Application::Oracle {

// Nodes and weights of 16-point Gauss–Legendre on [−1, 1], by Newton's method on the Legendre
// recurrence: the references' own rule, apart from the product's quadratures.
struct GaussLegendre16
{
    static constexpr int order = 16;
    double node[order], weight[order];

    static const GaussLegendre16& Rule()
    {
        static const GaussLegendre16 rule;
        return rule;
    }

  private:
    GaussLegendre16()
    {
        constexpr double pi = 3.141592653589793;
        for (int i = 0; i < order; ++i) {
            double x = std::cos(pi * (i + 0.75) / (order + 0.5)), derivative = 0;
            for (int iteration = 0; iteration < 100; ++iteration) {
                double p0 = 1, p1 = x;
                for (int j = 2; j <= order; ++j) {
                    const double p2 = ((2 * j - 1) * x * p1 - (j - 1) * p0) / j;
                    p0              = p1;
                    p1              = p2;
                }
                derivative      = order * (x * p1 - p0) / (x * x - 1);
                const double dx = p1 / derivative;
                x -= dx;
                if (std::abs(dx) < 1e-16)
                    break;
            }
            node[i]   = x;
            weight[i] = 2 / ((1 - x * x) * derivative * derivative);
        }
    }
};

} // namespace Kiv::Application::Oracle
