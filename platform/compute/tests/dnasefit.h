#pragma once
// R's datasets::DNase, run 1, fitted as a 4PL on log(conc) (nls with SSfpl), in Rodbard's terms
// y = d + (a - d) / (1 + (x / c)^b): an independent fit the curves are checked against.
namespace platform::compute::testing {

constexpr double kDnaseA = -0.007897194;
constexpr double kDnaseD = 2.377239;
constexpr double kDnaseC = 4.51499;
constexpr double kDnaseB = 0.9411067;

}  // namespace platform::compute::testing
