#include <sstream>
#include <string>
#include <string_view>

#include "cli/Options.h"
#include "companion/NumberFormat.h"
#include "io/Choices.h"
#include "io/Version.h"
#include "sim/Materials.h"

namespace Kiv::Application::Cli {

using Kiv::Common::FormatG15;

namespace {

std::string MaterialList()
{
    std::string names;
    for (const Material& m : MaterialTable())
        names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

// "  --option X" filled to the column where the descriptions start.
std::string OptionColumn(std::string_view option, std::string_view value)
{
    std::string column = "  --" + std::string(option) + " " + std::string(value);
    column.resize(24, ' ');
    return column;
}

// The --help line of a choice: its default word, `between`, the other word, then `rest`.
std::string ChoiceHelp(Io::ChoiceId id, std::string_view value, std::string_view between,
                       std::string_view rest)
{
    const Io::Choice& c = Io::ChoiceOf(id);
    return OptionColumn(c.option, value) + std::string(c.off) + std::string(between) +
           std::string(c.on) + std::string(rest);
}

} // namespace

std::string VersionText()
{
    return std::string("velmaris-sim (") + Io::Version::productName + ") " + Io::Version::version +
           "\nfile version " + Io::Version::fileVersion + ", informational version " +
           Io::Version::informationalVersion + ", licence " + Io::Version::licence + "\n";
}

std::string UsageText()
{
    std::ostringstream out;
    out << "usage: velmaris-sim exec-z  [options]   field at depth --z\n"
           "       velmaris-sim trace-z [options]   --height-reso depths from 0 to --z1 + --z2\n"
           "       velmaris-sim reflectance [options]   the stack's R against the angle\n"
           "       velmaris-sim vz [options]    the echo against the lens's distance\n"
           "       velmaris-sim ascan [options] the echo of a pulse against time\n"
           "       velmaris-sim batch [--threads N] [--quiet] < runs.jsonl\n"
           "       velmaris-sim --version | --help\n"
           "\n"
           "Writes one JSON object to standard output: program, version, units, the\n"
           "inputs used, pixel_pitch, d2 (the radius in pixels after the critical-angle\n"
           "cut), warnings (a list of sentences, empty when none), and the metrics\n"
           "peak_height, beam_radius, power_density_ratio, axis_peak, peak_maximum and\n"
           "beam_width with the centre-line profile and its lateral coordinates profile_x\n"
           "(exec-z), or the metrics of every depth under rows, the focus and the last\n"
           "depth's profile (trace-z). The focus holds the depth and amplitude of the\n"
           "largest peak_maximum along the axis (of a disc: its last maximum, the\n"
           "near-field length), the widths there at -3 and -6 dB (width_3db, width_6db)\n"
           "and the length of axis within -6 dB of it (depth_of_field).\n"
           "axis_peak is the largest magnitude next to the beam axis: for exec-z of the four\n"
           "samples around it; for the rows of trace-z of the two profile values beside it\n"
           "(columns N/2 - 1 and N/2 of the trace row, each the mean of the two centre rows).\n"
           "peak_maximum is the field's height on the axis, extrapolated from the 4 x 4\n"
           "samples around it, or the largest of those samples if that is higher (under\n"
           "the refined model by the angular spectrum, computed exactly from its spectrum);\n"
           "beam_width is the full width at which the centre line falls to peak_maximum\n"
           "at --beam-range, placed between samples (null when it does not fall so far\n"
           "inside the grid). Both stay put when --grid changes.\n"
           "Each warning is also printed on standard error before the run, --quiet or not;\n"
           "after an exec-z, one where peak_height and beam_radius cannot describe the field\n"
           "(a focus narrower than the ten samples the peak height averages).\n"
           "\n"
           "batch reads one run per line of standard input, a JSON object with \"command\":\n"
           "\"exec-z\", \"trace-z\", \"vz\" or \"ascan\" and any fields of the inputs object "
           "(missing ones take\n"
           "their defaults), and prints one result object per line, in order. A bad line\n"
           "prints {\"line\": L, \"error\": \"...\"} and the batch goes on (so does a line\n"
           "longer than 4 MiB, unread); the exit status is 1 if any line failed.\n"
           "\n"
           "reflectance prints the plane-wave reflection coefficient of a stack of layers\n"
           "seen from the coupling fluid, against the angle of incidence there: program,\n"
           "version, units, inputs, layers, the critical and Rayleigh angles of the first\n"
           "solid (null when none) and the arrays angle (deg), magnitude, phase (rad),\n"
           "energy_reflected, energy_longitudinal and energy_shear (shares of the incident\n"
           "energy flux; the last two carried into the last layer). The stack is the\n"
           "\"layers\" of --params, else the panel's two media; or:\n"
           "  --layer L             one layer, top down (repeat; the first is the coupling\n"
           "                        fluid): a material or fluid|solid, then key=value with\n"
           "                        thickness (um, required), speed_l (or speed), speed_s\n"
           "                        (m/s), density (kg/m^3), alpha_l (or alpha), alpha_s\n"
           "                        (1E-15 s^2/m), wavelength (um), impedance (1E+6\n"
           "                        kg/(m^2 s)), e.g. aluminium,thickness=50\n"
           "  --specimen L          one layer as --layer below medium 1 (thickness: --z2\n"
           "                        unless given), e.g. --specimen silicon\n"
           "  --angle-step D        0.1 deg; --angle-max A: 89.9 deg (below 90)\n"
           "\n"
           "vz and ascan compute the echo the lens (--diameter, --half-angle or a flat disc)\n"
           "receives from the same stack, by reciprocity over the plane waves of the coupling\n"
           "fluid. vz prints V against z, the coupling fluid's thickness: the arrays z (um),\n"
           "v_magnitude (1: all the radiated power returned in phase), v_phase (rad) and v_db\n"
           "(below the largest), and the leaky Rayleigh wave read off the curve's beat below\n"
           "the focus: rayleigh_speed (m/s) and period (um), each with its uncertainty, or\n"
           "null when the curve shows none.\n"
           "  --z-from A, --z-to B  0 and the coupling fluid's thickness (um, up to 100000)\n"
           "  --steps K             1000: K steps, K + 1 positions\n"
           "ascan prints the echo of a pulse, the lens at the coupling fluid's thickness,\n"
           "against time: t (us from emission), signal, envelope (1: the sent pulse's peak)\n"
           "and echoes, the envelope's maxima down to 1 % of the largest, each {t, amplitude},\n"
           "in order of arrival. Each layer attenuates at each frequency when --attenuation.\n"
           "  --centre-frequency F  MHz; --frequency unless given\n"
           "  --bandwidth B         MHz, the Gaussian spectrum's -6 dB width; half the centre\n"
           "  --pulse FILE          instead, the spectrum: {\"frequency\": [MHz, ...],\n"
           "                        \"amplitude\": [...], \"phase\": [rad, ...]} (phase optional)\n"
           "  --frequencies N       512: frequencies summed over the pulse's band (2 or more)\n"
           "A batch line runs either with \"command\": \"vz\" or \"ascan\", \"layers\" and\n"
           "these numbers under their names with _ for - (z_from, centre_frequency, ...), and\n"
           "ascan's \"pulse\" as the file holds it.\n";
    out << "Materials: " << MaterialList() << ".\n"
        << "\n"
           "Inputs (default, range):\n";
    for (const auto& spec : InputTable()) {
        if (!IsBatchInput(spec.id))
            continue;
        const std::string name = OptionColumn(spec.option, "X");
        // Without --half-angle the source is a flat disc: the 22 is only the value the window's
        // box starts at, which --transducer cap takes.
        const std::string start = spec.id == Input::HalfAngle
                                      ? "flat disc unless given; deg"
                                      : FormatG15(spec.defaultValue) + " " + std::string(spec.unit);
        out << name << start << ", [" << FormatG15(spec.minimum) << ", "
            << (spec.id == Input::Z ? std::string("--z1 + --z2") : FormatG15(spec.maximum)) << "]"
            << (spec.decimals ? ", " + std::to_string(spec.decimals) + " decimals" : "") << "\n";
    }
    out << "  --speed1 X, --speed2 X  instead of --lambda1, --lambda2: the speed of sound in\n"
           "                        m/s, giving lambda = X / --frequency (um, MHz)\n"
           "  --grid N              512: 256, 512 or 1024 samples per side\n"
        << ChoiceHelp(Io::ChoiceId::Transducer, "T", " or ",
                      "; a cap without --half-angle has 22 deg, the\n"
                      "                        window's start value\n")
        << "  --attenuation         apply attenuation and the boundary's transmission factor\n"
           "  --no-attenuation      do not (the default; overrides a --params file)\n"
        << ChoiceHelp(Io::ChoiceId::Method, "M", " (default) or ", "\n")
        << ChoiceHelp(Io::ChoiceId::TransducerMethod, "M", " (default) or ",
                      ": how a cap is built\n")
        << ChoiceHelp(Io::ChoiceId::Model, "M", " (default) or ",
                      ": the physical model; see\n"
                      "                        the manual's section 4.1, Models\n")
        << "  --layer L, --specimen L  run through a stack of layers, given as reflectance\n"
           "                        takes it (below), or by the \"layers\" of --params;\n"
           "                        refined model only\n"
           "  --wave W              longitudinal, shear or both (default): the part of the\n"
           "                        field shown in a specimen's layers; both is the root of\n"
           "                        the summed intensities\n"
           "  --threads N           FFT threads; 0 (default) = one per core, at most 256\n"
           "  --params FILE         start from a parameter file: one saved by the window, an\n"
           "                        inputs object, or a result document (its inputs); the\n"
           "                        other options override it\n"
           "  --profile FILE        the profile, one value per line (CR LF), 15 digits\n"
           "  --trace FILE          trace-z: the trace image as .npy float64, H rows x N columns;\n"
           "                        a FILE ending in .npz holds it as amplitude with its axes\n"
           "                        x and z (um)\n"
           "  --two-way             trace-z: the pulse-echo response, the field times itself\n"
           "                        (a^2/100, % of the source), in --trace, and its widths and\n"
           "                        depth of field as the focus's two_way (a batch line's\n"
           "                        \"two_way\": true)\n"
           "  --quiet               no progress bar (shown only on a terminal anyway)\n"
           "  --version             the program's version\n"
           "  --help                this text\n"
           "\n"
           "Values are rounded to their decimals as the window's spin boxes do, and the\n"
           "ranges are the window's. --full-width must exceed --diameter, and --z must not\n"
           "exceed --z1 + --z2 (not given, it drops to that bottom).\n"
           "Units: um, MHz, deg, dB as listed; alpha in 1E-15 s^2/m, r in 1E+6 kg/(m^2 s);\n"
           "peak_height, axis_peak, peak_maximum and the profile in % of the source\n"
           "amplitude, beam_radius, beam_width and profile_x in um, d2 in pixels (each\n"
           "document repeats this under units).\n"
           "Files are written only when the whole run succeeded, all or none of them; a\n"
           "device, pipe or link given as FILE is written, never replaced. Devices, pipes\n"
           "and standard output are written last, once every file is in place.\n"
           "Exit status: 0 done, 1 run or write failed, 2 bad input (nothing computed),\n"
           "128 + the signal when interrupted: 130 Ctrl+C, 143 SIGTERM, 129 SIGHUP.\n";
    return out.str();
}

} // namespace Kiv::Application::Cli
