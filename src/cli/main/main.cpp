#include "cli/Cli.h"

int main(int argc, char** argv)
{
    return Kiv::Application::Cli::Main(argc, argv);
}
