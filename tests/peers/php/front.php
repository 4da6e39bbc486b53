<?php
// A directory's front page with a newsletter, a comment and a search form (WordPress's own
// markup) beside a link to its submission page; ?only=1 leaves the link out.
?>
<html><head><title>Tools Directory</title></head><body>
<form action="newsletter.php" method="post"><label>Subscribe to our newsletter
<input type="email" name="newsletter_email"></label><input type="submit" value="Subscribe"></form>
<?php if (empty($_GET['only'])) { ?><p><a href="fit.php?site=en">Submit your software</a></p><?php } ?>
<form action="wp-comments-post.php" method="post" id="commentform">
<p><label for="author">Name</label> <input id="author" name="author" required></p>
<p><label for="email">Email</label> <input id="email" name="email" type="email" required></p>
<p><label for="url">Website</label> <input id="url" name="url" type="url"></p>
<p><label for="comment">Comment</label> <textarea id="comment" name="comment" required></textarea></p>
<input name="submit" type="submit" value="Post Comment"><input type="hidden" name="comment_post_ID" value="12">
</form>
<form role="search" method="get" action="./"><label>Search for: <input type="search" name="s"></label>
<input type="submit" value="Search"></form>
</body></html>
