% ORVEL_BAD_POTENTIAL  The first entry of a table that is not a potential.
%   K = orvel_bad_potential (P)
%
%   P  double, any shape. K is the first 1-based entry of P that is not in
%      (0, Inf) (zero, negative, Inf or NaN), or 0 when there is none. It
%      makes no array, so a model's tables are checked in one pass.
%
%   Example:
%     k = orvel_bad_potential ([0.5 0 2])     % 2: the zero
%
%   See also orvel_energies.

function varargout = orvel_bad_potential (varargin)
  error ('Orvel:notBuilt', 'orvel_bad_potential is not built: run orvel_build or the CMake build');
end
