// The command-line fuzz target's corpus replayed: every line applied to a task of the target's
// style without harm, the host never left modal.
#include "kit/corpus.h"
#include "kit/fixture.h"

extern "C" int CommandLineFuzzTestOneInput(const uint8_t* data, size_t size);

namespace {

class CommandLineCorpus : public tqkit::PluginKitTest {};

TEST_F(CommandLineCorpus, EveryLineOfTheCorpusIsAppliedWithoutHarm)
{
    tqkit::ReplayCorpus(TQ_COMMANDLINE_CORPUS_DIR, 8, [](const tqkit::Bytes& bytes) {
        tqkit::RunFuzzTarget(&CommandLineFuzzTestOneInput, bytes);
    });
}

}  // namespace
