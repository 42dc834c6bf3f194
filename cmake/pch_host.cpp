// Compiled with each kind of precompiled header by its object library (cmake/Precompiled.cmake).
namespace { [[maybe_unused]] int brevantPrecompiledHost = 0; }
