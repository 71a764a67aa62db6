// A stranger's plugin for the tests: Qt's metadata of a platform plugin (keys "offscreen" and "vusktest"),
// and code that runs as soon as the library is loaded: it appends a line to the file
// that VUSK_PLANTED_MARKER names. A program that never loads it leaves no mark.
#include <QObject>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded()
{
    const char* marker = std::getenv("VUSK_PLANTED_MARKER");
    if (!marker || !*marker)
        return;
    if (std::FILE* out = std::fopen(marker, "a")) {
        std::fputs("loaded\n", out);
        std::fclose(out);
    }
}

} // namespace

class PlantedPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "planted.json")
};

#include "PlantedPlugin.moc"
