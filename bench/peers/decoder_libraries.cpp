// A floor for the program's memory: nothing but the decoding libraries the sound engine links,
// loaded and idle. Prints nothing; the startup benchmark reads its resident memory.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

int main()
{
    // Each call keeps its library among the loaded ones.
    const unsigned versions = avformat_version() ^ avcodec_version() ^ swresample_version();
    for (int i = 0; i < 60; ++i)
        sleep(1);
    return versions == 0 ? 1 : 0;
}
