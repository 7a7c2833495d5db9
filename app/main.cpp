// holdout: the headless runner.
#include "foundation/Debug.h"

int main()
{
    Kv4::Debug::Info("holdout: headless runner started");
    Kv4::Debug::Info("holdout: nothing to boot yet");
    return 0;
}
