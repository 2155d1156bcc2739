// Entry point of the game.
#include "Log.h"

int main()
{
    logInfo(":::::: WELCOME TO TALDOR 2023 ::::::");
    return 0;
}
