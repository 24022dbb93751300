% ORVEL_ENERGIES  Energies -log(p) of a table of potentials.
%   orvel_energies (P)        turns P into its energies in place
%   ENERGY = orvel_energies (P)   returns them in a copy, P untouched
%
%   P       double, any shape. ENERGY has its shape, and every entry is
%           bit for bit Octave's -log of the entry of P.
%
%   The in-place form writes into P's own data and so changes every
%   variable that shares it: pass an array that only the caller holds, such
%   as the tables a move plug-in just returned. The move loops use it on
%   each move's tables.
%
%   Example:
%     energy = orvel_energies ([1 exp(-2)])   % [0 2]
%
%   See also orvel_bad_potential, orvel_alpha_expansion.

function varargout = orvel_energies (varargin)
  error ('Orvel:notBuilt', 'orvel_energies is not built: run orvel_build or the CMake build');
end
