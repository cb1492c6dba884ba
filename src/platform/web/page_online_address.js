// What the address of an online page asks for: ?host=2..4 opens a match,
// ?join=CODE joins one, ?stun=... names STUN servers. The rest of the online
// page (page_online.js and the files it wires together) reads it from here.
var bktOnlineAddress = (function () {
  'use strict';
  var params = new URLSearchParams(window.location.search);

  // Join codes as the program makes them (src/net/join_code.h): ten letters
  // from twenty, typed in any case, with or without the dash or blanks; shown
  // in groups of five, and on the wire and in a link as the letters alone.
  var codePattern = /^[ACDEFGHJKMNPRTUVWXYZ]{10}$/;
  var codeGroupLetters = 5;
  function normalCode(text) {
    return String(text || '').replace(/[- \t]/g, '').replace(/[a-z]/g, function (letter) {
      return letter.toUpperCase();
    });
  }
  function groupedCode(code) {
    var groups = [];
    for (var i = 0; i < code.length; i += codeGroupLetters) {
      groups.push(code.substr(i, codeGroupLetters));
    }
    return groups.join('-');
  }
  function isCode(text) { return codePattern.test(normalCode(text)); }

  var request = null;
  var unusableJoin = null;  // the ?join= that is no code, to be shown again
  if (params.has('host')) {
    var wanted = Number(params.get('host') || 2);
    if (wanted >= 2 && wanted <= 4 && Math.floor(wanted) === wanted) request = 'host\t' + wanted;
  } else if (params.has('join')) {
    if (isCode(params.get('join'))) {
      request = 'join\t' + normalCode(params.get('join'));
    } else {
      unusableJoin = params.get('join');
    }
  }
  // STUN servers for networks where the pages cannot reach each other
  // directly: ?stun=stun:HOST:PORT[,stun:HOST2:PORT]. None are needed on one network.
  var iceServers = (params.get('stun') || '').split(',').filter(function (url) {
    return /^stuns?:[^\s]+$/.test(url);
  }).map(function (url) { return { urls: url }; });

  return {
    request: request,
    unusableJoin: unusableJoin,
    iceServers: iceServers,
    normalCode: normalCode,
    groupedCode: groupedCode,
    isCode: isCode,
  };
})();
