// The program that carries the tests' precompiled header (cmake/Testing.cmake); it does nothing.
int main()
{
    return 0;
}
