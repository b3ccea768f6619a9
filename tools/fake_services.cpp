// Fakes of the online services the program talks to, each on a loopback
// port of its own, for trying the program by hand: prints the variables that
// point the program at them, then serves until it is stopped.
#include "support/fakeservices.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const testenv::FakeIFirmaAccount ifirma;
    const testenv::FakeInFaktAccount infakt;
    const testenv::FakeWFirmaAccount wfirma;
    const testenv::FakeRates rates;
    const testenv::FakeGoogle google;

    std::printf("# Fakes of iFirma, inFakt, wFirma, the bank's rates and Google Drive. Set\n"
                "# these in the shell that starts the program:\n");
    // A proxy in the environment would be asked for the loopback addresses.
    std::printf("export no_proxy=\"127.0.0.1${no_proxy:+,$no_proxy}\"\n");
    for (const QList<testenv::Setting>& settings :
         {ifirma.settings(), infakt.settings(), wfirma.settings(), rates.settings(),
          google.settings()}) {
        for (const testenv::Setting& setting : settings)
            std::printf("export %s=%s\n", setting.name.constData(), setting.value.constData());
    }
    std::printf("# Any credentials do: for iFirma a user and a key of hexadecimal digits\n"
                "# (0123456789abcdef), for inFakt a key, for wFirma a company id and two keys.\n"
                "# Google's sign-in page agrees at once; this browser follows it back:\n"
                "export BROWSER=%s/tools/stand_in_browser.sh\n"
                "# A file on Drive: curl -H 'Authorization: Bearer x'\n"
                "#   $ZEQ_GOOGLE_API_URL/drive/v3/files/<the id logged>?alt=media\n"
                "# Serving until stopped (Ctrl+C).\n",
                ZEQ_SOURCE_DIR);
    std::fflush(stdout);
    return QCoreApplication::exec();
}
